// Save and load of a store of 1,000 entries of 200 bytes. Prints medians;
// the goal is each under 5 ms.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "stores/store_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// Sorts all the samples and takes the one at index size / 2, so 200 runs give times[100], the
// upper of the two middle values. runs must be at least 1, since an empty list has no element to
// return.
double median_ms(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

std::string random_text(std::mt19937& random, std::size_t length) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text(length, ' ');
  // sizeof counts the closing null, so 63 - 1 = 62 keeps the index within 0 to 61.
  for (auto& c : text) c = letters[random() % (sizeof letters - 1)];
  return text;
}

}  // namespace

int main() {
  // mkdtemp writes the final name into this array, so it cannot be a string literal.
  char pattern[] = "/tmp/tsl-store-bench-XXXXXX";
  std::filesystem::path dir = mkdtemp(pattern);

  tsl::StoreFile store;
  store.path = dir / "user" / ".settings.tslnx";
  // The fixed seed gives the same keys and values on each run, which keeps figures comparable.
  std::mt19937 random(7);
  for (int i = 0; i < 1000; ++i) store.entries["settings." + random_text(random, 12)] = random_text(random, 200);

  const int runs = 200;
  // Saving comes first because the load below reads the file it leaves.
  double save = median_ms(runs, [&] { tsl::save_store(store); });
  double serialise = median_ms(runs, [&] { (void)tsl::store_text(store.entries); });
  double load = median_ms(runs, [&] {
    // A fresh map for each run keeps earlier entries out of the load; its destruction is timed
    // too.
    tsl::StoreEntries entries;
    tsl::read_store_file(store.path, entries);
  });
  std::string text = tsl::store_text(store.entries);
  double parse = median_ms(runs, [&] { (void)tsl::parse_store_text(text); });

  std::printf("store of 1000 entries x 200 bytes (%zu bytes on disk), median of %d runs\n", text.size(), runs);
  std::printf("  save (serialise, write, fsync, rename): %8.3f ms\n", save);
  std::printf("    of which serialise:                  %8.3f ms\n", serialise);
  std::printf("  load (read, parse):                     %8.3f ms\n", load);
  std::printf("    of which parse:                      %8.3f ms\n", parse);

  std::filesystem::remove_all(dir);
  return 0;
}
