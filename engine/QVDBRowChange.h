#pragma once

namespace kr {

// What became of a table's row: written (appended or rewritten, the stored row
// complete), deleted, or every row gone with the table cleared (row -1).
enum class tRowChange { Written, Deleted, Cleared };

} // namespace kr
