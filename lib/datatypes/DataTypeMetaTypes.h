#pragma once

// Registers with Qt's meta-type system, under their full names, the records
// that signals carry across queued connections: the cloud-disk file and the
// payment QR code, the pushed-event records and the media module's network
// report. Call once at start-up; calling again is harmless.
void registerDataTypeMetaTypes();
