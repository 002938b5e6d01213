// Switches the process to a locale for one scope and restores the one before. Under a German
// locale the C library writes decimal commas: the way a test shows that a text ignores the locale.
#pragma once

#include <clocale>
#include <string>

class ScopedLocale {
  public:
    explicit ScopedLocale(const char* name) {
        const char* current = std::setlocale(LC_ALL, nullptr);
        saved_ = current ? current : "C";
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { Restore(); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    bool ok() const { return ok_; }  // false: the locale is not installed, nothing changed
    // Back to the saved locale before the scope ends, e.g. before the checks report.
    void Restore() {
        if (restored_) return;
        std::setlocale(LC_ALL, saved_.c_str());
        restored_ = true;
    }

  private:
    std::string saved_;
    bool ok_ = false;
    bool restored_ = false;
};
