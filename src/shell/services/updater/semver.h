#pragma once
// Semantic Versioning 2.0 precedence.
#include "shell/definition/app_config.h"

namespace qb {

// Negative, zero or positive as a sorts before, with or after b. Build
// metadata plays no part; a pre-release sorts before its release.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace qb
