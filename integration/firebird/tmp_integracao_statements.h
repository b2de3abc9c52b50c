#pragma once

#include <array>
#include <cstddef>
#include <string>

// The statements of the table object FB_TMP_INTEGRACAO. Open runs the select and Post the
// insert; the service never changes or deletes a row, and rereads one only by its key, to learn
// whether a delivery of an earlier pass was committed.

namespace velquor::firebird::tmp_integracao_sql {

inline constexpr const char* kSelect =
    "SELECT * FROM TMP_INTEGRACAO\n"
    "where NRECNO = 1";

// The insert's value places, in the order of its column list.
enum InsertPlace : size_t {
  kAcao, kDados, kData, kErro, kErroIntegracao, kHora, kNrecno, kStatus, kStatusIntegracao,
  kTipo, kVersao,
  kInsertPlaces  // how many there are
};

// The column of each insert place: the one list of the columns the pass writes.
inline constexpr std::array<const char*, kInsertPlaces> kInsertColumns = {
    "ACAO", "DADOS", "DATA", "ERRO", "ERRO_INTEGRACAO", "HORA", "NRECNO", "STATUS",
    "STATUS_INTEGRACAO", "TIPO", "VERSAO"};

// "insert into TMP_INTEGRACAO (ACAO, ...) values (?, ...) returning NRECNO", one value place a
// column; it gives back the key the database drew.
const std::string& InsertSql();

// The values of the row with the key (the one place) that tell which source row it came from.
inline constexpr const char* kSelectKey = "select ACAO, DADOS, TIPO, VERSAO from TMP_INTEGRACAO where NRECNO = ?";

}  // namespace velquor::firebird::tmp_integracao_sql
