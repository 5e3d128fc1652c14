// The four-letter codes that name record kinds in lists, caches, locks,
// windows, requests and the rule tables. Constants only; safe for concurrent use.
#pragma once

#include <cstdint>

#include "model/field_value.h"

constexpr int32_t kRecordKindDefect = AXFourCC("dfct");
constexpr int32_t kRecordKindCustomer = AXFourCC("cust");
constexpr int32_t kRecordKindUser = AXFourCC("user");
constexpr int32_t kRecordKindUserGroup = AXFourCC("ugrp");
constexpr int32_t kRecordKindTestConfig = AXFourCC("scfg");
constexpr int32_t kRecordKindTask = AXFourCC("task");
constexpr int32_t kRecordKindReport = AXFourCC("rprt");
constexpr int32_t kRecordKindDefectFilter = AXFourCC("dflt");
// The brief form of a filter list (the filters without their rows).
constexpr int32_t kRecordKindFilterBase = AXFourCC("fltb");
// The rule tables that own rule actions.
constexpr int32_t kRecordKindNotifyRule = AXFourCC("ntfy");
constexpr int32_t kRecordKindAutoAssignRule = AXFourCC("aass");
