#pragma once

// The statements of the table object FB_TMP_INTEGRACAO, line by line as they are declared.
// Open runs the select and Post the insert; the service never changes, deletes or rereads a row.

namespace velquor::firebird::tmp_integracao_sql {

inline constexpr const char* kSelect =
    "SELECT * FROM TMP_INTEGRACAO\n"
    "where NRECNO = 1";

inline constexpr const char* kInsert =
    "insert into TMP_INTEGRACAO\n"
    "  (ACAO, DADOS, DATA, ERRO, ERRO_INTEGRACAO, HORA, NRECNO, STATUS, STATUS_INTEGRACAO, \n"
    "   TIPO, VERSAO)\n"
    "values\n"
    "  (:ACAO, :DADOS, :DATA, :ERRO, :ERRO_INTEGRACAO, :HORA, :NRECNO, :STATUS, \n"
    "   :STATUS_INTEGRACAO, :TIPO, :VERSAO)";

}  // namespace velquor::firebird::tmp_integracao_sql
