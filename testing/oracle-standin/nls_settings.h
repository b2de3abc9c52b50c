#pragma once

#include <optional>
#include <string>

#include "testing/oracle-standin/handles.h"

namespace velquor::oracle_standin {

// The session's formats as the client starts it: Oracle's defaults (DD-MON-RR, '.') unless
// NLS_LANG is set, in which case NLS_DATE_FORMAT and NLS_NUMERIC_CHARACTERS of the environment
// apply, as they do for the real client.
NlsFormats NlsFormatsFromEnvironment();

// Applies "ALTER SESSION SET NAME = 'value' ..." to formats; nullopt when sql is no ALTER
// SESSION. Throws OraFailure for a parameter the stand-in does not know.
std::optional<NlsFormats> AlterSession(const std::string& sql, NlsFormats formats);

// A DATE stored as "YYYY-MM-DD[ HH:MM:SS]" in the session's date format (the elements YYYY,
// RRRR, RR, YY, MM, MON, DD, HH24, MI, SS; anything else is copied), and a NUMBER as Oracle
// writes it (no trailing zeros, ".5" for 0.5) with the session's decimal character.
std::string DateText(const std::string& stored, const std::string& format);
std::string NumberText(const std::string& stored, char decimal_character);

// Whether the stand-in knows the database character set, and whether it takes one byte a character.
bool IsSingleByteCharacterSet(const std::string& name);

}  // namespace velquor::oracle_standin
