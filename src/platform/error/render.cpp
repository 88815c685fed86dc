/*
 * Lays out an error as one string that the helpers append to, leaving out the causes or the
 * backtrace section when there is none.
 */
#include "error/backtrace.hpp"
#include "error/error.hpp"
#include "text/text.hpp"

namespace err {
namespace {

// Appends `message` with every line after the first preceded by `indent` spaces.
void append_indented(std::string& out, std::string_view message, size_t indent) {
  for (size_t start = 0;;) {
    size_t end = message.find('\n', start);
    // On the last line end is npos, so the count exceeds what is left and substr stops at the end
    // of the text.
    out.append(message.substr(start, end - start));
    if (end == std::string_view::npos) return;
    out += '\n';
    out.append(indent, ' ');
    start = end + 1;
  }
}

void append_causes(std::string& out, const std::vector<text::Message>& causes) {
  out += "\n\nCaused by:";
  if (causes.size() == 1) {
    out += "\n    ";
    append_indented(out, causes.front().view(), 4);
    return;
  }
  for (size_t i = 0; i < causes.size(); ++i) {
    std::string number = std::to_string(i);
    out += '\n';
    // Index 7 gives four spaces, "7" and ": ", seven columns in all, matching the indent of 7 for
    // continuation lines.
    if (number.size() < 5) out.append(5 - number.size(), ' ');
    out += number;
    out += ": ";
    append_indented(out, causes[i].view(), 7);
  }
}

}  // namespace

std::string Error::render() const {
  std::string out = message_.str();
  if (!causes_.empty()) append_causes(out, causes_);
  if (backtrace_ != nullptr) {
    out += "\n\nStack backtrace:\n";
    out += text::trim_end(backtrace_->render());
  }
  return out;
}

}  // namespace err
