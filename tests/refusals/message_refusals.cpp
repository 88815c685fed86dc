// Messages made the ways the build must refuse: each REFUSED_CASE is compiled on its own and
// must stop at the line marked "refused here" (or, for a control character in a literal, in
// the literal check); with no case chosen, the file is a program that makes a message of the
// allowed forms and checks that the outside text in it came out escaped.
#include <string>
#include <string_view>
#include <vector>

#include "error/error.hpp"
#include "log/log.hpp"
#include "text/message.hpp"

namespace {

err::Error allowed(const std::string& outside, int number) {
  logging::info("t", "read ", text::shown(outside), " at ", number, " of ", 3u, "\n");
  constexpr std::string_view CONSTANT = "constant";
  return err::Error("x " + text::excerpt(outside) + " " + number)
      .context(text::Message(text::Literal(CONSTANT)) + ": " +
               text::shown(outside, text::Quotes::Double));
}

[[maybe_unused]] void refused([[maybe_unused]] const std::string& outside,
                              [[maybe_unused]] std::string_view view,
                              [[maybe_unused]] const char* pointer) {
#if REFUSED_CASE == 1
  // A std::string.
  [[maybe_unused]] err::Error error(outside);  // refused here
#elif REFUSED_CASE == 2
  // A std::string_view.
  [[maybe_unused]] auto failed = err::fail(view);  // refused here
#elif REFUSED_CASE == 3
  // A literal and a std::string.
  [[maybe_unused]] auto failed = err::fail("Bad value " + outside);  // refused here
#elif REFUSED_CASE == 4
  // A message and a std::string.
  [[maybe_unused]] text::Message m = text::shown(view) + outside;  // refused here
#elif REFUSED_CASE == 5
  // A char pointer.
  [[maybe_unused]] auto failed = err::fail(pointer);  // refused here
#elif REFUSED_CASE == 6
  // A buffer that can change.
  char buffer[8] = "abc";
  [[maybe_unused]] auto failed = err::fail(buffer);  // refused here
#elif REFUSED_CASE == 7
  // A Literal made at run time.
  [[maybe_unused]] text::Literal literal(pointer);  // refused here
#elif REFUSED_CASE == 8
  // A control character in a Literal: stopped in Literal's own check.
  [[maybe_unused]] text::Literal literal("\x1b[2K");
#elif REFUSED_CASE == 9
  // A std::string in a log record.
  logging::info("t", "value ", outside);  // refused here
#elif REFUSED_CASE == 10
  // A std::string_view in a log record.
  logging::info("t", "key ", view);  // refused here
#elif REFUSED_CASE == 11
  // Context from a std::string.
  [[maybe_unused]] err::Error error = err::Error("a").context(outside);  // refused here
#elif REFUSED_CASE == 12
  // A character.
  [[maybe_unused]] text::Message m = text::Message("byte ") + outside[0];  // refused here
#elif REFUSED_CASE == 13
  // A control character in a plain string literal: stopped in the same check.
  [[maybe_unused]] auto failed = err::fail("\x1b[2K");
#elif REFUSED_CASE == 14
  // A control character in a literal part of a log record.
  logging::warn("t", "ok ", text::shown(outside), "\r");
#elif REFUSED_CASE == 15
  // An array that is no constant.
  const char copied[] = {'a', 'b', '\0'};
  [[maybe_unused]] auto failed = err::fail(copied);  // refused here
#elif REFUSED_CASE == 16
  // A control character in a literal appended to a message.
  text::Message m = text::shown(view);
  m += "\x07";
#endif
}

}  // namespace

int main() {
  [[maybe_unused]] err::Error error = allowed("a\x1b[2Kb", 7);
  bool escaped = error.message().str() == "constant: \"a\\u{1b}[2Kb\"" &&
                 error.causes() == std::vector<std::string>{"x a\\u{1b}[2Kb 7"};
  return escaped ? 0 : 1;
}
