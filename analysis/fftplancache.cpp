#include "analysis/fftplancache.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace {

// FFTW's planner keeps global state; transforms themselves may run on any thread at once.
std::mutex& PlannerLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

RealFft::RealFft(int64_t n) : n_(n) {
    // fftw_complex and std::complex<double> share their layout (FFTW's documented guarantee);
    // N/2+1 complex values hold the N real ones and the padding an in-place transform needs.
    bins_ = reinterpret_cast<std::complex<double>*>(
        fftw_alloc_complex(static_cast<std::size_t>(n / 2 + 1)));
    if (!bins_) throw std::bad_alloc();
    const std::lock_guard<std::mutex> hold(PlannerLock());
    // ESTIMATE: MEASURE would run transforms for seconds at a new length, longer than the one
    // transform a command needs.
    plan_ = fftw_plan_dft_r2c_1d(static_cast<int>(n), reinterpret_cast<double*>(bins_),
                                 reinterpret_cast<fftw_complex*>(bins_), FFTW_ESTIMATE);
}

RealFft::~RealFft() {
    {
        const std::lock_guard<std::mutex> hold(PlannerLock());
        fftw_destroy_plan(static_cast<fftw_plan>(plan_));
    }
    fftw_free(bins_);
}

void RealFft::Run() {
    fftw_execute(static_cast<fftw_plan>(plan_));
}

RealFft& FftPlanCache::For(int64_t n) {
    const auto hit =
        std::find_if(recent_.begin(), recent_.end(),
                     [n](const std::unique_ptr<RealFft>& f) { return f->Size() == n; });
    if (hit != recent_.end()) {
        std::rotate(recent_.begin(), hit, hit + 1);
    } else {
        if (recent_.size() >= capacity_) recent_.pop_back();
        recent_.insert(recent_.begin(), std::make_unique<RealFft>(n));
    }
    return *recent_.front();
}
