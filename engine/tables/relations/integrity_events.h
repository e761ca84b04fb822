#pragma once

// The events through which the session's catalog keeps the foreign keys of its tables:
// a relation calls them while it changes a record, after the change is checked and
// before anything is written, so that an event's refusal leaves the table as it was.
//
// - OnCheckReferentialIntegrity, by an append and a replace: the record to be written
//   must name, through each of the relation's foreign keys, a record of the parent
//   table (error 179 naming the key when it does not).
// - OnExecuteInsertIntegrityRules, by an append after the check; OnExecuteUpdate-
//   IntegrityRules, by a replace after the check; OnExecuteDeleteIntegrityRules, by a
//   delete: what the change does to the records of other tables that refer to this
//   one through their foreign keys (refused with error 180 naming the key, or carried
//   out by changing those records).
//
// Each is given the relation, the record as stored (empty for an append), the record
// to be written (empty for a delete) and the record's number (0 for an append). It
// answers 0 to let the change go on, or refuses with a negated engine error that it
// recorded in the relation's services; an ETdbEngine it throws refuses the same way.

#include <cstdint>
#include <functional>
#include <span>

namespace lyravox {

class TTdbRelation;

using TTdbIntegrityEvent = std::function<int16_t(TTdbRelation& relation, std::span<const uint8_t> oldRecord,
                                                 std::span<const uint8_t> newRecord, int32_t recordNo)>;

}  // namespace lyravox
