// Standard error as scanrec's window: whole lines for texts, and one progress line that a
// terminal shows rewritten in place and anything else gets as plain lines.
#pragma once

#include <cstdio>
#include <string>

class Console {
  public:
    // `inPlace`: rewrite the progress line with a carriage return (a terminal).
    Console(std::FILE* out, bool inPlace) : out_(out), inPlace_(inPlace) {}

    // One line; a progress line standing in place is cleared first.
    void Line(const std::string& text);
    void Progress(const std::string& text);
    // Ends a progress line standing in place, so the next output starts on a line of its own.
    void Finish();
    bool InPlace() const { return inPlace_; }

  private:
    std::FILE* out_;
    bool inPlace_;
    bool progressShown_ = false;
};
