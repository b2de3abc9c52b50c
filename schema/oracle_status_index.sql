/* For the Oracle source table (NOME_TABELA; here its default, tarsinel."INTERFACE_ORCL", with
   its status column FIELD_STATUS, STATUS): the index each pass reads its pending rows from. Its
   entries for 'A' lie in ROWID order, the order of the pass's walk, so each of the walk's
   statements reads them in order and stops at its limit: it neither sorts nor reads every
   pending row, however many wait. The figures' count of the pending rows uses it too.
   Run it once, as the table's owner or a user who may create an index on it, naming the table
   and the column as the settings do:
     sqlplus tarsinel@ORCL @oracle_status_index.sql */

CREATE INDEX tarsinel.INTERFACE_ORCL_STATUS ON tarsinel."INTERFACE_ORCL" (STATUS);
