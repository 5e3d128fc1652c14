// The editing rules of the value-list and custom field dialogs, kept apart
// from their windows: the rows a list shows, re-ordering, deleting with a
// replacement for the records that use a value, and sorting.
//
// While a value list is edited, the replacement of a deleted value (its
// m_value) holds the order of the value that takes over its records:
// kReplacementNone for none, kReplacementLeaveAsIs (versions only) for
// records that keep the deleted text. Orders follow every renumbering. The
// server names the replacement by record id, so ReplacementsToRecordIds
// turns the orders into ids just before the list is sent.
// One thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/values/ax_req_buffer.h"

class CAXFieldDefinitionEditObj;
class CAXFieldDefinitionList;
class CFieldItemNameEditObj;
class CFieldItemNameEditObjList;

namespace ax::client {

constexpr int32_t kReplacementNone = 0;
constexpr int32_t kReplacementLeaveAsIs = -3;

// ---------------------------------------------------------------- value lists

// Sorts the list by order and gives the values the orders 1..n in that order.
void RenumberValueList(CFieldItemNameEditObjList& list);
// The values not flagged deleted, by order: the rows of the dialogs.
std::vector<CFieldItemNameEditObj*> ValueListRows(const CFieldItemNameEditObjList& list);
// Deletes the value (one of the list's) with that replacement: it is flagged
// deleted, replacements that named it follow to its own replacement, the
// values behind it move up one, replacements follow them, and deleted values
// that were never stored leave the list and are freed. The versions'
// kReplacementLeaveAsIs is never renumbered.
void DeleteValue(CFieldItemNameEditObjList& list, CFieldItemNameEditObj* value, int32_t replacement);
// Exchanges the orders of the two values; replacements that named either
// name the other afterwards.
void SwapValues(CFieldItemNameEditObjList& list, CFieldItemNameEditObj& a, CFieldItemNameEditObj& b);
// Sorts the rows by name, ignoring case, or with the natural comparison
// (digit runs by value) when natural is set; each exchange as SwapValues.
void SortValues(CFieldItemNameEditObjList& list, bool ascending, bool natural);
// For the save: each deleted value's replacement order becomes the record
// id of the value holding that order (kReplacementNone when that value was
// never stored); kReplacementLeaveAsIs stays.
void ReplacementsToRecordIds(CFieldItemNameEditObjList& list);

// ---------------------------------------------------------------- custom field definitions

// The definitions of the kind and owner not flagged deleted, in order: for
// each order from 1 up to the list's count, the first such definition.
std::vector<CAXFieldDefinitionEditObj*> DefinitionRows(const CAXFieldDefinitionList& list, int32_t kind,
                                                       int32_t owner);
// The definitions of the kind and owner not flagged deleted.
int32_t CountLiveDefinitions(const CAXFieldDefinitionList& list, int32_t kind, int32_t owner);
// Gives the new definition the order behind the live ones and adds it to the
// list, which takes it over; false for none.
bool AddDefinition(CAXFieldDefinitionList& list, CAXFieldDefinitionEditObj* definition);
// A never-stored definition leaves the list and is freed; a stored one is
// flagged deleted. The live definitions of its kind and owner behind it
// move up one.
void DeleteDefinition(CAXFieldDefinitionList& list, CAXFieldDefinitionEditObj* definition);

// ---------------------------------------------------------------- snapshots

// The object's wire form behind the message header: what the configuration
// dialogs compare byte for byte to see whether anything changed.
template <class T>
std::string WireBytes(const T& object) {
    CAXReqBuffer buffer;
    object.WriteToBuffer(buffer);
    const uint32_t length = buffer.GetLength();
    if (length <= CAXReqBuffer::kHeaderSize) return {};
    return std::string(reinterpret_cast<const char*>(buffer.GetData()) + CAXReqBuffer::kHeaderSize,
                       length - CAXReqBuffer::kHeaderSize);
}
// Reads the object back from bytes that WireBytes gave; false when they do not read.
template <class T>
bool ReadWireBytes(T& object, const std::string& bytes) {
    CAXReqBuffer buffer;
    buffer.Reset();
    buffer.WriteBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    buffer.SetPosition(CAXReqBuffer::kHeaderSize);
    return object.ReadFromBuffer(buffer);
}

}  // namespace ax::client
