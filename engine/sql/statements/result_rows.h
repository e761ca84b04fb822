#pragma once

// Rows of a table a query fills with computed rows (groups, DISTINCT and set-operation
// results): emptied before each execution, and cut to the first rows of an order.

#include <cstdint>

namespace lyravox {

class TTdbRelation;

// Deletes every row: 0, or a negated error (recorded).
int16_t TdbDeleteAllRows(TTdbRelation& relation);
// Keeps the first count rows in the order of index indexNo (the physical order for
// none) and deletes the others: 0, or a negated error (recorded).
int16_t TdbKeepFirstRows(TTdbRelation& relation, int16_t indexNo, int32_t count);

}  // namespace lyravox
