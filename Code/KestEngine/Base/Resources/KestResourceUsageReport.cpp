/*
 * Writes the given resources and their memory sizes to a text file. The entries are sorted first,
 * because both the line order and the column width come from that. One pass then writes a line per
 * entry while it adds up the category sums and the total, which the closing sections print. Every
 * line goes out through one formatting helper.
 */
#include "KestEngine/Base/Resources/KestResourceUsageReport.h"

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/File/KestPath.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"  // Required for: FormatGroupedInteger

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <utility>

namespace
{
/// Formats one line into the report's 2048-byte buffer and writes it whole.
void WriteLine(KestFileSystem* fs, FileHandle* file, const char* format, ...) __attribute__((format(printf, 3, 4)));

void WriteLine(KestFileSystem* fs, FileHandle* file, const char* format, ...)
{
    char line[2048];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    if (length < 0)
        return;
    // vsnprintf answers the length the text needed, not what it stored. A text of 3000 characters
    // is therefore cut to 2047 here, which also drops its line end.
    if (size_t(length) >= sizeof(line))
        length = int(sizeof(line) - 1);
    fs->Write(line, size_t(length), 1, file);
}

/// Whole kilobytes of a byte count as the report shows them, grouped by thousands.
std::string KilobyteText(uint64_t bytes)
{
    char text[16];
    // The shift drops the remainder: 1023 bytes show as 0 and 2048 bytes as 2.
    FormatGroupedInteger(text, sizeof(text), int32_t(bytes >> 10));
    return text;
}

std::string PadLeft(const std::string& text, size_t width)
{
    // Text that already fills the width is returned as it is; the test also keeps the unsigned
    // subtraction from wrapping.
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}
} // namespace

std::string GetResourceUsageCategory(const std::string& name)
{
    KestPath path;
    path.Set(name.c_str());
    const std::vector<std::string>& parts = path.components;
    if (parts.size() < 2)
        return name.compare(0, 5, "Addr:") == 0 ? "Memory" : "Loose";
    // The size test guards parts[2]. With only two components, the first being "PlatformSpecific",
    // the name is summed under "PlatformSpecific" itself.
    if (parts.size() >= 3 && parts[0] == "PlatformSpecific")
        return parts[2];
    return parts[0];
}

int WriteResourceUsageReport(std::vector<ResourceUsageEntry>& entries)
{
    // The caller's vector is reordered even when the file can't be opened. Entries of equal size
    // come out in no fixed order.
    std::sort(entries.begin(), entries.end(),
              [](const ResourceUsageEntry& a, const ResourceUsageEntry& b) { return b.bytes < a.bytes; });

    KestFileSystem* fs = GetMainFileSystem();
    if (!fs)
        return 0;
    FileHandle file = fs->Open("ResourceUsage.txt", OpenModeWrite, FileLocationBundle, 1);
    if (!file)
        return 0;

    // The largest entry is in front after the sort, so its text sets the column width; front()
    // must not be called on an empty list.
    const size_t width = entries.empty() ? 0 : KilobyteText(entries.front().bytes).size();
    std::map<std::string, uint64_t> categories;
    int64_t totalKilobytes = 0;
    for (const ResourceUsageEntry& entry : entries)
    {
        int32_t kilobytes = int32_t(entry.bytes >> 10);
        WriteLine(fs, &file, "%s KB - %s\r\n", PadLeft(KilobyteText(entry.bytes), width).c_str(), entry.name.c_str());
        // The total adds whole kilobytes while the categories add bytes. Two entries of 1536 bytes
        // count as 2 KB in the total but 3 KB in their category.
        totalKilobytes += kilobytes;
        categories[GetResourceUsageCategory(entry.name)] += entry.bytes;
    }

    WriteLine(fs, &file, "\r\n");
    WriteLine(fs, &file, "Summary\r\n");
    WriteLine(fs, &file, "-------\r\n");
    WriteLine(fs, &file, "\r\n");

    char total[16];
    FormatGroupedInteger(total, sizeof(total), int32_t(totalKilobytes));
    // The map is ordered by name, so its sums are copied into pairs that can be sorted by size.
    std::vector<std::pair<uint64_t, std::string>> sums;
    for (const std::pair<const std::string, uint64_t>& category : categories)
        sums.push_back(std::make_pair(category.second, category.first));
    // Largest first; equal sums in reverse alphabetical order.
    std::sort(sums.begin(), sums.end(),
              [](const std::pair<uint64_t, std::string>& a, const std::pair<uint64_t, std::string>& b) {
                  if (a.first != b.first)
                      return b.first < a.first;
                  return b.second < a.second;
              });
    const size_t totalWidth = std::string(total).size();
    for (const std::pair<uint64_t, std::string>& sum : sums)
        WriteLine(fs, &file, "%s KB - %s\r\n", PadLeft(KilobyteText(sum.first), totalWidth).c_str(),
                  sum.second.c_str());

    WriteLine(fs, &file, "\r\n");
    WriteLine(fs, &file, "Total\r\n");
    WriteLine(fs, &file, "-----\r\n");
    WriteLine(fs, &file, "\r\n");
    WriteLine(fs, &file, "%s KB\r\n", total);
    fs->Close(&file);
    return 1;
}
