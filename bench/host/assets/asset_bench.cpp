// Time to answer each embedded file through the application protocol
// (lookup, Brotli decompression, content type), as the web view asks for it.
// Prints figures only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/app_protocol.h"
#include "assets/embedded_assets.h"

int main() {
  tsl::AssetTable table(tsl::embedded_assets());
  std::printf("%-52s %10s %10s %8s %10s\n", "file", "bytes", "stored", "runs", "median ms");
  std::size_t total_plain = 0, total_stored = 0;
  for (const auto& entry : table.entries()) {
    std::string url = std::string(tsl::kAppOrigin) + std::string(entry.key);
    std::size_t plain = tsl::serve_app_asset(table, url).body.size();  // also warms up
    // About 50 MB of output per file, between 15 and 500 runs.
    int runs = static_cast<int>(std::clamp<std::size_t>(50'000'000 / (plain + 1), 15, 500));
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      auto start = std::chrono::steady_clock::now();
      auto response = tsl::serve_app_asset(table, url);
      auto end = std::chrono::steady_clock::now();
      if (response.status != 200) std::printf("  (status %d)\n", response.status);
      ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    std::printf("%-52s %10zu %10zu %8d %10.3f\n", std::string(entry.key).c_str(), plain,
                entry.size, runs, ms[ms.size() / 2]);
    total_plain += plain;
    total_stored += entry.size;
  }
  std::printf("%zu files, %zu bytes, %zu stored (%.1f%%)\n", table.entries().size(), total_plain,
              total_stored, total_plain ? 100.0 * total_stored / total_plain : 0.0);
}
