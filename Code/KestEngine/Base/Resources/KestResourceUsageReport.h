#pragma once
// The resource-usage report: "ResourceUsage.txt", resources by memory size with a
// summary by asset folder and a total. The texture manager fills the entries under its
// lock and calls it after unlocking, so the report itself takes no lock.

#include <cstdint>
#include <string>
#include <vector>

/// One resource of the report: its description and its bytes.
struct ResourceUsageEntry
{
    std::string name;
    uint64_t bytes;
};

/// Sorts the entries (largest first, in place) and writes "ResourceUsage.txt" through the
/// main file system (Bundle, archives allowed). Answers 1 when the file was written, 0 when
/// it could not be opened (nothing is written then).
int WriteResourceUsageReport(std::vector<ResourceUsageEntry>& entries);

/// The folder an entry is summed under: "Memory" or "Loose" for names of one component,
/// the component below "PlatformSpecific/<size>/", else the top folder.
std::string GetResourceUsageCategory(const std::string& name);
