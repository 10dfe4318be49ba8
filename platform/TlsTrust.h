#pragma once
// Trust for TLS peers: the system store, plus one extra CA (a PEM file) that
// the environment variable TALDRIX_EXTRA_CA_FILE may name, for a local
// operator deployment with its own CA. Verification itself is never relaxed.
// The variable is read once per process, on first use, from any thread.
#include <string>

#include <QString>

namespace Platform::TlsTrust {

// The path named by TALDRIX_EXTRA_CA_FILE at first use; empty when unset.
// Reads the variable only, not the file.
QString extraCaFile();

// A PEM bundle for libcurl's CURLOPT_CAINFO. Empty when no extra CA is named,
// or when the named file holds no readable certificate (libcurl's default
// store then applies). Otherwise the system store followed by the extra CA,
// written once per process, user-only (0600), into the user's runtime folder
// (0700): one file per extra CA, replaced whole by each process, never a new
// folder.
std::string curlCaBundle();

// Adds the extra CA to QSslConfiguration::defaultConfiguration(), keeping the
// system store trusted, for the sockets made afterwards (QWebSocket,
// QNetworkAccessManager). Repeated calls add nothing more. True when no extra
// CA is named or it is now trusted; false when the named file holds no
// readable certificate.
// Waits for a merge that applyToQtInBackground() started.
bool applyToQt();

// Starts that merge on a thread of its own and returns at once: it parses
// every system CA, too long for the GUI thread at start-up. A QSslSocket
// made before it ends would not trust the extra CA, so whatever opens one
// calls applyToQt() first (it returns at once when the merge is done).
void applyToQtInBackground();

// Shut-down: waits for a merge that applyToQtInBackground() started, so that
// its thread never outlives Qt's TLS set-up or this unit's data. Starts no
// merge and returns at once when none runs.
void finishBackgroundMerge();

}
