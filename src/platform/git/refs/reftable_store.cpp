#include "refs/reftable_store.hpp"

#include <algorithm>
#include <expected>
#include <utility>
#include <variant>

#include "fs/fs.hpp"
#include "text/ascii.hpp"
#include "text/text.hpp"

namespace git {

namespace {

// The list names a few tables (Git compacts the stack geometrically); this bounds what a
// damaged one can make the reader hold.
constexpr size_t MAX_TABLES_LIST = 1 << 20;

// A table file read with positioned reads; its size is taken once, when it is opened, and a
// file that shrinks afterwards gives an error rather than short data.
class FileSource final : public reftable::Source {
 public:
  FileSource(fs::UniqueFd fd, uint64_t size, std::shared_ptr<err::Budget> budget)
      : fd_(std::move(fd)), size_(size), budget_(std::move(budget)) {}
  uint64_t size() const override { return size_; }
  err::Result<void> read(uint64_t offset, size_t length, char* out) const override {
    if (auto paid = budget_->charge(std::max<uint64_t>(length, TABLE_READ_LEAST)); !paid) {
      (void)budget_->spend(budget_->left());  // once refused, every later read is refused too
      return paid;
    }
    auto n = fs::read_at(fd_.get(), offset, out, length);
    if (!n) return err::fail(err::os_error_text(n.error()));
    if (*n != length) return err::fail("The file ended early");
    return {};
  }

 private:
  fs::UniqueFd fd_;
  uint64_t size_;
  std::shared_ptr<err::Budget> budget_;
};

// The longest name of a table that tables.list may give (Git's are 43 bytes long).
constexpr size_t MAX_TABLE_NAME = 100;

// A name in tables.list must name a table file inside the reftable directory, as Git names
// them ("0x000000000001-0x000000000003-4a0f5d1b.ref"): ASCII letters, digits, '-', '_' and
// '.', ending in ".ref" or ".log". A line that is no such name is not what the list should
// hold (another file behind a symlink, say), and messages name the list instead of quoting it.
bool is_table_name(std::string_view name) {
  if (name.size() > MAX_TABLE_NAME || !(name.ends_with(".ref") || name.ends_with(".log")))
    return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return text::ascii::is_alnum(c) || c == '-' || c == '_' || c == '.';
  });
}

// Why opening the tables of one reading of the list failed: a table was missing (worth reading
// the list again), or a real error.
struct Missing {
  std::string path;
};

using Opened = std::expected<std::vector<reftable::Table>, std::variant<Missing, err::Error>>;

Opened open_tables(const std::string& dir, const std::string& list_path, std::string_view list,
                   const std::shared_ptr<err::Budget>& budget) {
  std::vector<reftable::Table> tables;
  for (size_t line = 1; !list.empty(); ++line) {
    std::string_view name = text::take_line(list);
    if (name.empty()) continue;
    if (!is_table_name(name))
      return std::unexpected(err::Error(text::Message("The reftable list ") +
                                        text::shown(list_path) + " names on line " + line +
                                        " something that is not a table file of its directory"));
    std::string path = dir + "/" + std::string(name);
    auto fd = fs::open_read(path);
    if (!fd && fs::is_missing(fd.error())) return std::unexpected(Missing{path});
    if (!fd)
      return std::unexpected(
          err::Error(fs::error_text(fd.error()))
              .context("Reftable " + text::shown(path) + " could not be opened"));
    auto st = fs::file_status(fd->get());
    if (!st || st->kind != fs::Kind::Regular)
      return std::unexpected(
          err::Error("Reftable " + text::shown(path) + " is not a regular file"));
    auto table =
        reftable::Table::open(std::make_unique<FileSource>(std::move(*fd), st->size, budget), path);
    if (!table) return std::unexpected(std::move(table.error()));
    tables.push_back(std::move(*table));
  }
  return tables;
}

}  // namespace

err::Result<ReftableStack> ReftableStack::open(const std::string& dir,
                                               std::shared_ptr<err::Budget> budget) {
  if (!budget) budget = std::make_shared<err::Budget>(TABLE_READS);
  const std::string list_path = dir + "/tables.list";
  for (int attempt = 0;; ++attempt) {
    auto list = fs::read_small_file(list_path, MAX_TABLES_LIST);
    if (!list && fs::is_missing(list.error())) return ReftableStack();
    if (!list)
      return std::unexpected(
          err::Error(fs::error_text(list.error()))
              .context("The reftable list " + text::shown(list_path) + " could not be read"));
    if (list->size() > MAX_TABLES_LIST)
      return err::fail("The reftable list " + text::shown(list_path) + " is larger than " +
                       MAX_TABLES_LIST + " bytes");
    auto tables = open_tables(dir, list_path, *list, budget);
    if (tables) {
      ReftableStack stack;
      stack.tables_ = std::move(*tables);
      return stack;
    }
    if (auto* error = std::get_if<err::Error>(&tables.error()))
      return std::unexpected(std::move(*error));
    // A table vanished: another process compacted the stack after the list was read. The new
    // list names the new table.
    if (attempt == 1)
      return err::fail("Reftable " + text::shown(std::get<Missing>(tables.error()).path) +
                       ", named in " + text::shown(list_path) + ", does not exist");
  }
}

err::Result<std::optional<reftable::RefRecord>> ReftableStack::find(std::string_view name) const {
  for (auto table = tables_.rbegin(); table != tables_.rend(); ++table) {
    auto record = table->find(name);
    if (!record) return std::unexpected(std::move(record.error()));
    if (!*record) continue;
    if ((*record)->type == reftable::ValueType::Deletion) return std::nullopt;
    return record;
  }
  return std::nullopt;
}

err::Result<const ReftableStack*> ReftableRefStore::stack(const std::string& dir) {
  if (auto it = stacks_.find(dir); it != stacks_.end()) return &it->second;
  auto opened = ReftableStack::open(dir, budget_);
  if (!opened) return std::unexpected(std::move(opened.error()));
  return &stacks_.emplace(dir, std::move(*opened)).first->second;
}

err::Result<std::optional<RawRef>> ReftableRefStore::read(std::string_view name) {
  std::string dir = common_dir_ + "/reftable";
  std::string_view ref = name;
  if (std::string_view rest = name.substr(std::min(name.size(), size_t{14}));
      name.starts_with("main-worktree/") && is_per_worktree_ref(rest)) {
    ref = rest;
  } else if (size_t slash = name.find('/', 10); name.starts_with("worktrees/") &&
                                                slash != std::string_view::npos && slash > 10 &&
                                                is_per_worktree_ref(name.substr(slash + 1))) {
    dir = common_dir_ + "/" + std::string(name.substr(0, slash)) + "/reftable";
    ref = name.substr(slash + 1);
  } else if (is_per_worktree_ref(name)) {
    dir = git_dir_ + "/reftable";
  }
  auto refs = stack(dir);
  if (!refs) return std::unexpected(std::move(refs.error()));
  auto record = (*refs)->find(ref);
  if (!record) return std::unexpected(std::move(record.error()));
  if (!*record) return std::nullopt;
  RawRef raw;
  switch ((*record)->type) {
    case reftable::ValueType::Symbolic:
      raw.symbolic = true;
      raw.target = std::move((*record)->target);
      break;
    case reftable::ValueType::IdPeeled:
      raw.peeled = (*record)->peeled;
      [[fallthrough]];
    default:
      raw.id = (*record)->id;
  }
  return raw;
}

}  // namespace git
