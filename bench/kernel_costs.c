// What the kernel charges for the work a short run is made of, on this machine: a system call
// that does nothing, a stat(2) through a short and a long path and through a directory held
// open, a first touch of a page of memory (anonymous, and of a file in the page cache, whose
// neighbours come in with it), and the upward search of discovery over 60 directories, through
// whole paths and below directories held open. Built and run by bench/kernel_costs.sh.
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static double now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

#define LOOPS 20000

static int by_value(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double each_stat(const char* path, int dir, int flags) {
  struct stat st;
  double t = now_ns();
  for (int i = 0; i < LOOPS; i++) fstatat(dir, path, &st, flags);
  return (now_ns() - t) / LOOPS;
}

// The search from `deep` upward as discovery makes it: the directory, `.git`, `HEAD`.
static double walk_whole_paths(const char* deep) {
  char dir[8192], entry[8200];
  struct stat st;
  strcpy(dir, deep);
  double t = now_ns();
  stat(dir, &st);
  for (;;) {
    snprintf(entry, sizeof entry, "%s/.git", dir);
    int found = stat(entry, &st) == 0;
    snprintf(entry, sizeof entry, "%s/HEAD", dir);
    lstat(entry, &st);
    char* slash = strrchr(dir, '/');
    if (found || slash == dir) break;
    *slash = '\0';
    stat(dir, &st);
  }
  return now_ns() - t;
}

// The same below a directory held open up to 8 levels above (opened through its path), as
// discovery does it deep down.
static double walk_held(const char* deep) {
  char dir[8192], rel[8200];
  struct stat st;
  strcpy(dir, deep);
  double t = now_ns();
  int held = -1;
  size_t held_len = 0;
  for (;;) {
    size_t len = strlen(dir);
    if (held < 0 || len < held_len) {
      if (held >= 0) close(held);
      size_t end = len;
      for (int up = 0; up < 8 && end > 1; up++)
        do end--; while (end > 1 && dir[end] != '/');
      char anchor[8192];
      memcpy(anchor, dir, end);
      anchor[end] = '\0';
      held = open(anchor, O_PATH | O_DIRECTORY | O_CLOEXEC);
      held_len = end;
    }
    const char* below = len > held_len ? dir + held_len + 1 : "";
    const char* sep = *below ? "/" : "";
    fstatat(held, below, &st, *below ? 0 : AT_EMPTY_PATH);
    snprintf(rel, sizeof rel, "%s%s.git", below, sep);
    int found = fstatat(held, rel, &st, 0) == 0;
    snprintf(rel, sizeof rel, "%s%sHEAD", below, sep);
    fstatat(held, rel, &st, AT_SYMLINK_NOFOLLOW);
    char* slash = strrchr(dir, '/');
    if (found || slash == dir) break;
    *slash = '\0';
  }
  close(held);
  return now_ns() - t;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s SHALLOW_DIR DEEP_DIR FILE\n", argv[0]);
    return 2;
  }
  const char *shallow = argv[1], *deep = argv[2], *file = argv[3];
  double t = now_ns();
  for (int i = 0; i < LOOPS; i++) getppid();
  printf("system call doing nothing (getppid)       %7.2f us\n", (now_ns() - t) / LOOPS / 1e3);
  printf("stat, %3zu-byte path                      %7.2f us\n", strlen(shallow),
         each_stat(shallow, AT_FDCWD, 0) / 1e3);
  printf("stat, %3zu-byte path                      %7.2f us\n", strlen(deep),
         each_stat(deep, AT_FDCWD, 0) / 1e3);
  int held = open(deep, O_PATH | O_DIRECTORY | O_CLOEXEC);
  printf("stat of a name in a directory held open   %7.2f us\n",
         each_stat(".git", held, 0) / 1e3);
  close(held);

  enum { PAGES = 64, ROUNDS = 100 };
  double anon = 0, cached = 0;
  int fd = open(file, O_RDONLY | O_CLOEXEC);
  struct stat st;
  fstat(fd, &st);
  size_t length = (size_t)st.st_size & ~(size_t)65535;
  if (length < 65536) {
    fprintf(stderr, "%s: need a file of at least 64 KiB\n", file);
    return 1;
  }
  size_t windows = length / 65536;
  for (int r = 0; r < ROUNDS; r++) {
    char* m = mmap(NULL, PAGES * 4096L, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    t = now_ns();
    for (int i = 0; i < PAGES; i++) m[i * 4096L] = 1;
    anon += now_ns() - t;
    munmap(m, PAGES * 4096L);
    volatile char* f = mmap(NULL, length, PROT_READ, MAP_PRIVATE, fd, 0);
    (void)f[0];  // the mapping's first fault sets up its page tables
    t = now_ns();
    for (size_t w = 1; w < windows; w++) (void)f[w * 65536];
    cached += now_ns() - t;
    munmap((void*)f, length);
  }
  printf("first write to an anonymous page          %7.2f us\n", anon / ROUNDS / PAGES / 1e3);
  if (windows > 1)
    printf("first read of 64 KiB of a cached file     %7.2f us\n",
           cached / ROUNDS / (windows - 1) / 1e3);
  // Taken in turn, the median of each: other work on the machine moves single runs a lot.
  enum { WALKS = 51 };
  double whole[WALKS], below[WALKS];
  for (int r = 0; r < WALKS; r++) {
    whole[r] = walk_whole_paths(deep);
    below[r] = walk_held(deep);
  }
  qsort(whole, WALKS, sizeof whole[0], by_value);
  qsort(below, WALKS, sizeof below[0], by_value);
  printf("upward search from DEEP_DIR, whole paths  %7.1f us\n", whole[WALKS / 2] / 1e3);
  printf("the same below directories held open      %7.1f us\n", below[WALKS / 2] / 1e3);
  return 0;
}
