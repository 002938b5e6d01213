// A front end that keeps the scan's typed outcomes, for tests that assert what the scan steps
// did rather than what a window would show. The mapping to the window's texts is the window
// presenter's, and tested there.
#pragma once

#include <functional>
#include <type_traits>
#include <variant>
#include <vector>

#include "scan/scanfrontend.h"

class RecordingFront final : public ScanFrontEnd {
  public:
    RecordingFront() = default;
    // Also hands every outcome on to `next` (the window's presenter, for a test that needs the
    // window's re-entrancy), which then answers the scan's questions.
    explicit RecordingFront(ScanFrontEnd& next) : next_(&next) {}

    bool endless = true, strobe = false, physMem = false, cancelWait = false;

    bool EndlessChosen() override { return next_ ? next_->EndlessChosen() : endless; }
    bool StrobeChosen() override { return next_ ? next_->StrobeChosen() : strobe; }
    bool PhysMemChosen() override { return next_ ? next_->PhysMemChosen() : physMem; }
    bool WaitCancelled() override { return next_ ? next_->WaitCancelled() : cancelWait; }
    void Present(const ScanOutcome& outcome) override {
        outcomes.push_back(outcome);
        if (onPresent) onPresent(outcome);
        if (next_) next_->Present(outcome);
    }

    // Every outcome of type T, in order.
    template <typename T>
    std::vector<T> All() const {
        std::vector<T> found;
        for (const ScanOutcome& o : outcomes)
            if (const T* t = std::get_if<T>(&o)) found.push_back(*t);
        return found;
    }
    // The position of the first outcome of type T, or -1.
    template <typename T>
    int IndexOf() const {
        for (std::size_t i = 0; i < outcomes.size(); ++i)
            if (std::holds_alternative<T>(outcomes[i])) return static_cast<int>(i);
        return -1;
    }

    std::vector<ScanOutcome> outcomes;
    // Told of each outcome as it comes, before `next`.
    std::function<void(const ScanOutcome&)> onPresent;

  private:
    ScanFrontEnd* next_ = nullptr;
};
