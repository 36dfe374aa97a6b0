// The readable form of a file report.
#pragma once

#include "file_report.h"

#include <ostream>

namespace zel::tool {

void printReport(const FileReport& report, std::ostream& out);

}  // namespace zel::tool
