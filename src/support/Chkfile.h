// CHKFILE: -1 when an ordinary, not hidden, non-directory file matches the
// name (wildcards * and ? allowed in the last part), else 0. Opens nothing.
#pragma once

#include <string>

int CHKFILE(const std::string& name);
