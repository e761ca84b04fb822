#pragma once

#include <string>

namespace lyravox {

class TTdbStatement;

// How the last query of a prepared statement delivers its rows, as the shell's .plan
// shows it, one line per step, each beginning with "plan: ":
//   plan: result set SimpleResultSet1, ordered by NEV
//   plan:   T_Szerzo
//   plan:   CROSS JOIN T_Konyv(CIM)
// A live view names its stored table and the index it is read through, a temporary
// table the index of its order, and the result set its rows come from; a relation read
// along an index shows it in parentheses. Empty for a statement without a query.
std::string SqlShellPlanText(TTdbStatement& statement);

}  // namespace lyravox
