// The texts shown for the engine library's negative result codes. One table
// for every module that reports engine results (operations, verification).
#pragma once

#include <map>
#include <string>

namespace exchange {

// Product settings that some texts embed.
// Plain arrays: constant-initialised, so usable before any dynamic initialiser runs.
extern const char engineMakerWebAddress[];
extern const char engineSupportAddress[];

// The whole table, built once at load time and never changed.
std::map<int, std::string> const& engineResultMessages();

// The text of a code, or an empty text for a code without a row (0, success
// counts and unknown codes alike).
std::string const& engineResultMessage(int code);

}  // namespace exchange
