#pragma once
// Secret values the client holds (tokens, payment ids, SMS codes), kept so
// that the log formatter can cut them out of every line, whatever the line
// is and however the value is spelled in it. Masking addresses by their
// shape misses spellings; a value the client knows is found by the value.
#include <string>
#include <string_view>

namespace Util {

// Kinds of secret, each keeping its few most recent values: a value is
// dropped once enough newer ones of its kind replaced it.
enum class LogSecret {
    AccountToken,  // the session token
    LinkToken,     // one-off tokens filled into page links (a page may log its address)
    PushToken,     // a token the server pushes (a log upload's)
    UploadToken,   // file upload tokens, several at a time
    SnapshotToken, // screenshot tokens
    PaymentId,     // order ids, payment code ids and their contents
    SmsCode,       // SMS codes, typed or received
};

// Values shorter than this are never held: they would cut ordinary words.
constexpr size_t kLogSecretMinLength = 4;
// Values shorter than this, and values of digits alone (SMS codes, numeric
// ids), are cut only where they stand as a whole word ("code 123456",
// "captcha=123456"), never from inside a longer word or number.
constexpr size_t kLogSecretWordLength = 8;

// Holds a value of a kind from now on; an empty or too short value is ignored.
// Thread-safe.
void holdLogSecret(LogSecret kind, std::string_view value);

// The text with every held value replaced by "***": written as itself, or
// percent-encoded once or more (either case of hex digits), as a whole or
// in part. Returns false, leaving out untouched, when the text holds none.
// Thread-safe; cheap when nothing is held.
bool redactLogSecrets(std::string_view text, std::string& out);

// Forgets every held value (for tests that need a clean start).
void forgetLogSecrets();

}
