/*
 * Prints whole lines and one progress line to a single stream, flushing after each write.
 * progressShown_ marks an in-place progress line that Line or Finish must end.
 */
#include "cli/console.h"

void Console::Line(const std::string& text) {
    // "\r\033[K" goes back to column zero and erases to the line's end, so the text replaces the
    // progress line.
    if (progressShown_) std::fputs("\r\033[K", out_);
    progressShown_ = false;
    std::fputs(text.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void Console::Progress(const std::string& text) {
    if (inPlace_) {
        std::fputs("\r", out_);
        std::fputs(text.c_str(), out_);
        std::fputs("\033[K", out_);
        progressShown_ = true;
    } else {
        std::fputs(text.c_str(), out_);
        std::fputc('\n', out_);
    }
    std::fflush(out_);
}

void Console::Finish() {
    if (!progressShown_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    progressShown_ = false;
}
