/*
 * Turns an argument list into a set of flag bits or into one finished error text. `parse` picks
 * the program name to show, then a `Parser` sends each argument to the long, short or plain-word
 * path; recognised flags meet in `take`, which sets a bit or ends the parse. A flag's position in
 * `Command::flags` is its bit number, and `Matches::flag` reads it back the same way. A second
 * record, the list of used flags and groups, serves only the usage line of some errors. Errors
 * carry styled text, and the escapes are stripped at output when colour is off.
 */
#include "argparse/argparse.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "term/stream.hpp"
#include "text/ascii.hpp"
#include "text/text.hpp"

namespace argparse {

namespace {

constexpr size_t NONE = static_cast<size_t>(-1);

// A flag of the command, declared or automatic. Entries 0..n-1 are the declared flags, n is
// help and n+1 is version (when the command has a version string).
struct Entry {
  char short_name;
  std::string_view long_name;
  std::string_view help;
  bool hidden;
};

constexpr Entry HELP{'h', "help", "Print help", false};
constexpr Entry VERSION{'V', "version", "Print version", false};

size_t entry_count(const Command& cmd) {
  // Without a version string the last index is never offered, so -V and --version are then unknown
  // arguments.
  return cmd.flags.size() + (cmd.version.empty() ? 1 : 2);
}

Entry entry(const Command& cmd, size_t i) {
  if (i < cmd.flags.size()) {
    const Flag& f = cmd.flags[i];
    return {f.short_name, f.long_name, f.help, f.hidden};
  }
  // There is no range check: each index above the declared flags and help reads as version, so
  // callers stay below `entry_count`.
  return i == cmd.flags.size() ? HELP : VERSION;
}

// The final component of `path` ("a/b/" gives "b"; ".", ".." and "/" have none).
std::optional<std::string_view> file_name(std::string_view path) {
  while (!path.empty()) {
    size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Empty and "." components are skipped from the right: "a/b/." drops ".", then the empty part
    // after the slash, and gives "b".
    if (!last.empty() && last != ".") {
      if (last == "..") return std::nullopt;
      return last;
    }
    if (slash == std::string_view::npos) break;
    path = path.substr(0, slash);
  }
  return std::nullopt;
}

// The code points of `text`, each invalid subpart read as U+FFFD.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  while (!text.empty()) {
    text::Utf8Step step = text::decode_utf8(text);
    out.push_back(step.code_point);
    text.remove_prefix(step.length);
  }
  return out;
}

void write_all(int fd, std::string_view text) {
  (void)term::write(fd, text);
}

// One element of the list of arguments used before an error: a flag entry or a group.
struct Used {
  bool group;
  // An index into `Command::groups` when `group` is set, otherwise an entry index, which may also
  // mean help or version.
  size_t index;
  bool operator==(const Used&) const = default;
};

bool is_member(const Group& group, std::string_view id) {
  return std::find(group.members.begin(), group.members.end(), id) != group.members.end();
}

// An argument (or the invocation name) as usage errors and help show it: outside text, in the
// escaped and shortened form every other outside text is shown in, so that nothing the user
// typed (or a script passed) acts on the terminal. Invalid bytes are first read as U+FFFD.
std::string shown_argument(std::string_view arg) {
  return text::printable(text::lossy_utf8(arg));
}

// The usage after "Usage:": the program name, then "[OPTIONS]" when nothing was used, else
// the used flags outside every used group, then the used groups' tokens.
std::string usage(const Command& cmd, std::string_view bin, std::span<const Used> used) {
  const Styles& st = cmd.styles;
  std::string out = term::paint(st.literal, shown_argument(bin));
  if (used.empty()) return out + " " + term::paint(st.placeholder, "[OPTIONS]");
  // With flags a, b and c, a group of a and b, and a and c used, the result is "prog --c
  // <--a|--b>": a is left to its group's token, and b appears there although it was not given.
  for (const Used& u : used) {
    if (u.group) continue;
    // Help and version can be in the list but have no element in `cmd.flags`; the size test keeps
    // them from being looked up there.
    bool grouped =
        u.index < cmd.flags.size() && std::any_of(used.begin(), used.end(), [&](const Used& g) {
          return g.group && is_member(cmd.groups[g.index], cmd.flags[u.index].id);
        });
    if (grouped) continue;
    out += ' ';
    out += term::paint(st.literal, std::string("--") += entry(cmd, u.index).long_name);
  }
  for (const Used& u : used) {
    if (!u.group) continue;
    const Group& group = cmd.groups[u.index];
    std::string token = "<";
    for (std::string_view id : group.members) {
      auto flag = std::find_if(cmd.flags.begin(), cmd.flags.end(),
                               [&](const Flag& f) { return f.id == id; });
      // The opening "<" already counts as one character, so the separator is added only from the
      // second member on.
      if (token.size() > 1) token += '|';
      token += "--";
      token += flag == cmd.flags.end() ? id : flag->long_name;
    }
    token += '>';
    out += ' ';
    out += term::paint(st.placeholder, token);
  }
  return out;
}

std::string help_screen(const Command& cmd, std::string_view bin) {
  const Styles& st = cmd.styles;
  std::string out;
  std::string_view about = text::ascii::trim_c_space(cmd.about);
  if (!about.empty()) {
    out += about;
    out += "\n\n";
  }
  out += term::paint(st.usage, "Usage:");
  out += ' ';
  out += usage(cmd, bin, {});
  out += "\n\n";
  out += term::paint(st.header, "Options:");
  out += '\n';
  // Declared flags keep their declaration order; the automatic ones come after them, help
  // before version.
  size_t width = 0;
  // The 6 is the width of "-x, --". Widths are taken from the plain names, since escape sequences
  // fill no columns. With only help and version, the width is 6 + 7 = 13.
  for (size_t i = 0; i < entry_count(cmd); ++i)
    if (!entry(cmd, i).hidden) width = std::max(width, 6 + entry(cmd, i).long_name.size());
  for (size_t i = 0; i < entry_count(cmd); ++i) {
    Entry e = entry(cmd, i);
    if (e.hidden) continue;
    out += "  ";
    out += term::paint(st.literal, std::string{'-', e.short_name});
    out += ", ";
    out += term::paint(st.literal, std::string("--") += e.long_name);
    // Help texts start two columns after the longest option: at width 13, "--version" gets 13 + 2
    // - 13 = 2 spaces and "--help" gets 13 + 2 - 10 = 5.
    out.append(width + 2 - (6 + e.long_name.size()), ' ');
    out += e.help;
    out += '\n';
  }
  // Makes the screen end in exactly one line feed, even when the last help text is empty and
  // leaves its padding behind.
  out.resize(out.find_last_not_of(" \t\n\r\f\v") + 1);
  out += '\n';
  return out;
}

// `message` and `usage_line` go in as they are, so callers must already have passed outside text
// through `shown_argument`; doing it here would also escape the styles.
std::string error_text(const Command& cmd, std::string_view message, std::string_view tip,
                       std::string_view usage_line) {
  const Styles& st = cmd.styles;
  std::string out = term::paint(st.error, "error:");
  out += ' ';
  out += message;
  out += '\n';
  if (!tip.empty()) {
    out += "\n  ";
    out += term::paint(st.valid, "tip:");
    out += " a similar argument exists: '";
    out += term::paint(st.valid, tip);
    out += "'\n";
  }
  out += '\n';
  out += term::paint(st.usage, "Usage:");
  out += ' ';
  out += usage_line;
  out += "\n\nFor more information, try '";
  out += term::paint(st.literal, "--help");
  out += "'.\n";
  return out;
}

// The state of one parse. It keeps a reference to the command and a view of the program name, so
// both must outlive it.
class Parser {
 public:
  Parser(const Command& cmd, std::string_view bin) : cmd_(cmd), bin_(bin) {}

  [[nodiscard]] std::expected<Matches, Error> run(std::span<const char* const> args) {
    bool words_only = false;
    for (const char* raw : args) {
      std::string_view arg(raw);
      std::optional<Error> error;
      // The first "--" is accepted and turns all later arguments into words. As the command takes
      // no words, "-- -q" reports "-q" as unexpected.
      if (!words_only && arg == "--") {
        words_only = true;
      } else if (!words_only && arg.starts_with("--")) {
        // A lone "-" fails the size test below and, like an empty argument, is reported as an
        // unexpected word.
        error = long_option(arg.substr(2));
      } else if (!words_only && arg.size() > 1 && arg[0] == '-') {
        error = short_cluster(arg.substr(1));
      } else {
        error = unknown(text::lossy_utf8(arg));
      }
      if (error) return std::unexpected(std::move(*error));
    }
    return Matches(cmd_, given_);
  }

 private:
  const Command& cmd_;
  std::string_view bin_;
  std::uint64_t given_ = 0;
  // In order of first use and without duplicates; this order is the one the usage line shows.
  std::vector<Used> used_;

  size_t find_long(std::string_view name) const {
    for (size_t i = 0; i < entry_count(cmd_); ++i)
      if (entry(cmd_, i).long_name == name) return i;
    return NONE;
  }

  size_t find_short(char c) const {
    for (size_t i = 0; i < entry_count(cmd_); ++i)
      if (entry(cmd_, i).short_name == c) return i;
    return NONE;
  }

  void add_used(Used u) {
    if (std::find(used_.begin(), used_.end(), u) == used_.end()) used_.push_back(u);
  }

  // Notes a flag as used: the flag itself unless hidden, then each group it belongs to.
  void record(size_t i) {
    if (!entry(cmd_, i).hidden) add_used({false, i});
    // Help and version belong to no group, and their indexes lie past the end of `cmd_.flags`.
    if (i >= cmd_.flags.size()) return;
    for (size_t g = 0; g < cmd_.groups.size(); ++g)
      if (is_member(cmd_.groups[g], cmd_.flags[i].id)) add_used({true, g});
  }

  std::optional<Error> take(size_t i) {
    // Help and version end the parse at once, whatever flags came before; later arguments are not
    // looked at.
    if (i == cmd_.flags.size()) return Error(ErrorKind::DisplayHelp, help_screen(cmd_, bin_));
    if (i > cmd_.flags.size()) {
      std::string line(cmd_.name);
      ((line += ' ') += text::ascii::trim_c_space(cmd_.version)) += '\n';
      return Error(ErrorKind::DisplayVersion, std::move(line));
    }
    // The shift needs an index below 64, which the limit of 62 declared flags ensures. For "-aa"
    // the first pass sets the bit and the second finds it set, so the repeat is an error.
    if (given_ & (std::uint64_t{1} << i)) {
      std::string message = "the argument '";
      message += term::paint(cmd_.styles.invalid, std::string("--") += cmd_.flags[i].long_name);
      message += "' cannot be used multiple times";
      return Error(ErrorKind::UsedTwice, error_text(cmd_, message, {}, usage(cmd_, bin_, {})));
    }
    given_ |= std::uint64_t{1} << i;
    record(i);
    return std::nullopt;
  }

  std::optional<Error> long_option(std::string_view body) {
    size_t eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    size_t i = find_long(name);
    if (i == NONE) return unknown_long(text::lossy_utf8(name));
    // Without "=", `eq` is npos and the name above is the whole body. With it, even an empty value
    // as in "--help=" is an error, and the flag is neither recorded as given nor acted on.
    if (eq == std::string_view::npos) return take(i);
    std::string flag = std::string("--") += entry(cmd_, i).long_name;
    std::string message = "unexpected value '";
    message += term::paint(cmd_.styles.invalid, shown_argument(body.substr(eq + 1)));
    message += "' for '";
    message += term::paint(cmd_.styles.literal, flag);
    message += "' found; no more were expected";
    // Added directly rather than through `record`, so that even a hidden flag can appear in this
    // usage line and its groups are not brought in.
    add_used({false, i});
    return Error(ErrorKind::UnexpectedValue,
                 error_text(cmd_, message, {}, usage(cmd_, bin_, used_)));
  }

  std::optional<Error> short_cluster(std::string_view rest) {
    while (!rest.empty()) {
      text::Utf8Step step = text::decode_utf8(rest);
      // Undecodable input is reported with all that remains of the cluster, whereas a valid but
      // unknown character is reported alone: "-éa" names only "-é".
      if (!step.valid) return unknown(std::string("-") += text::lossy_utf8(rest));
      size_t len = step.length;
      // Short names are single bytes, so a longer character cannot match; comparing its first byte
      // alone could hit the wrong entry.
      size_t i = len == 1 ? find_short(rest[0]) : NONE;
      if (i == NONE) return unknown(std::string("-") += rest.substr(0, len));
      // Flags act one at a time from the left, so "-ah" records a and then ends with the help
      // screen.
      if (auto error = take(i)) return error;
      rest.remove_prefix(len);
    }
    return std::nullopt;
  }

  // An unexpected word or short option: never a tip, and the plain usage.
  Error unknown(std::string_view arg) const {
    return Error(ErrorKind::UnknownArgument,
                 error_text(cmd_, unexpected_message(arg), {}, usage(cmd_, bin_, {})));
  }

  Error unknown_long(const std::string& name) {
    size_t best = NONE;
    double best_score = 0.7;
    for (size_t i = 0; i < entry_count(cmd_); ++i) {
      // "hepl" against "help" has four matches and one transposition: (1 + 1 + 3/4) / 3, about
      // 0.92, so --help is suggested.
      double score = jaro(name, entry(cmd_, i).long_name);
      // Strictly above the threshold; among equals the later name wins.
      if (score > 0.7 && score >= best_score) {
        best = i;
        best_score = score;
      }
    }
    std::string tip;
    if (best != NONE) {
      tip = std::string("--") += entry(cmd_, best).long_name;
      // The suggestion is listed as if it had been used, so the usage line shows it; its bit in
      // `given_` stays clear.
      record(best);
    }
    return Error(ErrorKind::UnknownArgument,
                 error_text(cmd_, unexpected_message("--" + name), tip, usage(cmd_, bin_, used_)));
  }

  std::string unexpected_message(std::string_view arg) const {
    std::string message = "unexpected argument '";
    message += term::paint(cmd_.styles.invalid, shown_argument(arg));
    message += "' found";
    return message;
  }
};

}  // namespace

bool Matches::flag(std::string_view id) const {
  for (size_t i = 0; i < command_->flags.size(); ++i)
    if (command_->flags[i].id == id) return (given_ >> i) & 1;
  return false;
}

// The stream also decides the exit status: `exit_code` derives it from this result.
int Error::fd() const {
  return kind_ == ErrorKind::DisplayHelp || kind_ == ErrorKind::DisplayVersion ? 1 : 2;
}

int Error::exit_code() const {
  return fd() == 1 ? 0 : 2;
}

std::string Error::text(bool colour) const {
  return colour ? styled_ : term::strip_escapes(styled_);
}

void Error::print() const {
  bool colour = kind_ != ErrorKind::DisplayVersion && use_colour(fd());
  write_all(fd(), text(colour));
}

void Error::exit() && {
  int status = exit_code();
  print();
  // std::exit skips this object's destructor: its text stays with the caller's frame, which
  // lives until the process ends.
  std::exit(status);
}

std::expected<Matches, Error> parse(const Command& command, std::span<const char* const> argv) {
  std::string_view bin = command.name;
  if (!argv.empty()) {
    auto name = file_name(argv[0]);
    if (name && text::valid_utf8(*name)) bin = *name;
    // Dropped even when its name was unusable. An empty `argv` has nothing to drop and parses as
    // no flags given.
    argv = argv.subspan(1);
  }
  return Parser(command, bin).run(argv);
}

bool use_colour(int fd) {
  return term::may_write_escapes(fd) && term::help_colour(term::is_terminal(fd));
}

double jaro(std::string_view a_text, std::string_view b_text) {
  std::u32string a = code_points(a_text);
  std::u32string b = code_points(b_text);
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;
  // Equal characters match only within this distance. Lengths 6 and 6 give 2; up to length 3 it is
  // 0, so only equal positions count. The test below keeps a length of 1 from wrapping around
  // zero.
  size_t range = std::max(a.size(), b.size()) / 2;
  range = range > 0 ? range - 1 : 0;
  std::vector<bool> a_hit(a.size()), b_hit(b.size());
  size_t matches = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    size_t lo = i > range ? i - range : 0;
    size_t hi = std::min(b.size(), i + range + 1);
    for (size_t j = lo; j < hi; ++j) {
      // Each character of `b` is used once, by the first character of `a` that reaches it, so
      // repeated letters are not counted twice.
      if (b_hit[j] || a[i] != b[j]) continue;
      a_hit[i] = b_hit[j] = true;
      ++matches;
      break;
    }
  }
  if (matches == 0) return 0.0;
  size_t half_transpositions = 0;
  for (size_t i = 0, j = 0; i < a.size(); ++i) {
    if (!a_hit[i]) continue;
    // Needs no bound: both sides have the same number of hits, so one is left in `b` for each hit
    // in `a`.
    while (!b_hit[j])
      ++j;
    if (a[i] != b[j]) ++half_transpositions;
    ++j;
  }
  double m = static_cast<double>(matches);
  // Two matched characters out of order make one transposition. "martha" and "marhta" have 6
  // matches and 2 such places, so t is 1 and the score is (1 + 1 + 5/6) / 3, about 0.944.
  double t = static_cast<double>(half_transpositions / 2);
  return (m / static_cast<double>(a.size()) + m / static_cast<double>(b.size()) + (m - t) / m) /
         3.0;
}

}  // namespace argparse
