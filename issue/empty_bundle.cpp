#include "bundled_issue.h"

const BundledFile kBundledIssue[1] = {{nullptr, nullptr, 0}};
const size_t kBundledIssueCount = 0;
