#pragma once
// Plain value records of the server's REST payloads. Each record has a free
// reader (and a few a writer) in this namespace, found by the JSON library
// through argument-dependent lookup, so get/get_to and assignment convert
// records, lists of records and nested records by themselves. The readers and
// writers follow the shared rules of JsonRules.h.
#include "AccountRecords.h"
#include "DeviceRecords.h"
#include "LendingRecords.h"
#include "NoticeRecords.h"
#include "PurchaseRecords.h"
#include "StorageRecords.h"
