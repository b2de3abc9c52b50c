/* The proofs of the integration service's deliveries: a row here commits in the same transaction
   as the row the service stores in TMP_INTEGRACAO, and goes once the source row is marked "X" in
   Oracle. Its key on the source row's ROWID is the claim: no second delivery of a row can commit
   while another one is committed or in hand, whatever becomes of TMP_INTEGRACAO's rows, whichever
   host or connection tries it. The service refuses to deliver anything without this table.
   Apply it once, after schema/tmp_integracao.sql, to a new database or to one in use (the service
   stopped), as the database's owner or SYSDBA:
     isql-fb -q -bail -user SYSDBA -password ... -i schema/velquor_entregas.sql localhost:/path/to/velquor.fdb
   A database restored from a gbak backup keeps the table and its grant. */

CREATE TABLE VELQUOR_ENTREGAS (
  ROWID_ORIGEM VARCHAR(128) CHARACTER SET ASCII NOT NULL,  /* the source row, as the pass reads it */
  IMPRESSAO    CHAR(16)     CHARACTER SET ASCII NOT NULL,  /* fingerprint of the values as stored */
  NRECNO       BIGINT       NOT NULL,                      /* the row it stored in TMP_INTEGRACAO */
  CONSTRAINT PK_VELQUOR_ENTREGAS PRIMARY KEY (ROWID_ORIGEM)
);

GRANT SELECT, INSERT, DELETE ON VELQUOR_ENTREGAS TO USER TAVUN;
/* A connection a process of the service gave up (a cut network, a hung server), which the server
   kept, may hold a delivery uncommitted: its row waits while it lives. This lets TAVUN end such a
   connection, proved its own and abandoned by the tag each of its connections sets (this host, the
   program's folder, a process no longer running), never by an id alone; a login other than SYSDBA
   sees only its own connections there. Without it the row waits until the server lets go. */
GRANT DELETE ON MON$ATTACHMENTS TO USER TAVUN;

COMMIT;
