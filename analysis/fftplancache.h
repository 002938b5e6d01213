// FFTW's real-to-complex transforms, planned once per length and kept: planning costs more than
// a transform, and a spectrum that follows a scan asks for the same length frame after frame.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One length's plan and its own aligned buffer (FFTW's SIMD paths want it aligned), transformed
// in place: FFTW's estimated in-place plan of a long transform runs in about half the time of its
// out-of-place one, whose extra buffer leaves the cache.
class RealFft {
  public:
    explicit RealFft(int64_t n);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    int64_t Size() const { return n_; }
    // N values to fill before Run().
    double* Input() { return reinterpret_cast<double*>(bins_); }
    // N/2+1 bins after Run(), where the values were.
    const std::complex<double>* Output() const { return bins_; }
    void Run();

  private:
    int64_t n_;
    std::complex<double>* bins_;
    void* plan_;
};

// The most recently used lengths' transforms, at most `capacity` of them: a few lengths (the
// view, the cursors, a trigger's window) alternate without planning again, and memory stays
// bounded when the length keeps changing.
class FftPlanCache {
  public:
    explicit FftPlanCache(std::size_t capacity = 4) : capacity_(capacity) {}
    // Valid until the next call.
    RealFft& For(int64_t n);

  private:
    std::size_t capacity_;
    std::vector<std::unique_ptr<RealFft>> recent_;  // most recent first
};
