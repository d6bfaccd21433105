-- The ids of a set as rows: the readers of a build pass the keys they need (courses, cases,
-- visits, persons ...) as one text of fields 20 characters wide, each an id right-aligned, and
-- join the rows they read to it, so that one statement reads the rows of every key at once.
-- The text is taken in pieces of whole fields, so a long list is read through once.
SET TERM ^ ;

CREATE OR ALTER PROCEDURE ID_LIST (IDS BLOB SUB_TYPE TEXT)
RETURNS (ID BIGINT) AS
DECLARE VARIABLE TOTAL INTEGER;
DECLARE VARIABLE PIECE_AT INTEGER = 1;
DECLARE VARIABLE PIECE VARCHAR(8000);
DECLARE VARIABLE PIECE_LEN INTEGER;
DECLARE VARIABLE FIELD_AT INTEGER;
BEGIN
  TOTAL = COALESCE(OCTET_LENGTH(IDS), 0);
  WHILE (PIECE_AT <= TOTAL) DO
  BEGIN
    PIECE = SUBSTRING(IDS FROM PIECE_AT FOR 8000);
    PIECE_LEN = OCTET_LENGTH(PIECE);
    FIELD_AT = 1;
    WHILE (FIELD_AT <= PIECE_LEN) DO
    BEGIN
      ID = CAST(TRIM(SUBSTRING(PIECE FROM FIELD_AT FOR 20)) AS BIGINT);
      SUSPEND;
      FIELD_AT = FIELD_AT + 20;
    END
    PIECE_AT = PIECE_AT + 8000;
  END
END^

SET TERM ; ^
