// The three kinds of operation property sheet.
#pragma once

namespace sheets {

enum class SheetKind { TwoAxis, ThreeAxis, FiveAxis };

}  // namespace sheets
