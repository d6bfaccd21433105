-- The other sources of the registry calculation beside visits: the days, operations and
-- diagnoses of treatment courses, the special-case codes of courses and completed cases, and the
-- host-side routines the course and case loaders call. The courses (PERSCURS) and cases
-- (PERSSLUCH) themselves, and the trigger that marks them with the kind that took them, are in
-- 030-calc.sql.

-- Chosen days of a course: billed instead of every day when its service group says so.
CREATE TABLE PERSCURSDT (
  PRSCS_ID INTEGER NOT NULL,
  PRSCSDT_DT DATE NOT NULL
);
CREATE INDEX PERSCURSDT_PRSCS ON PERSCURSDT (PRSCS_ID);

CREATE GENERATOR GEN_PRSCSOP_ID;

CREATE TABLE PERSCURSOPER (
  PRSCSOP_ID INTEGER NOT NULL,
  PRSCS_ID INTEGER,
  USL_ID INTEGER,
  OPER_ID INTEGER,
  PRSCSOP_DT_BEG DATE,
  PRSCSOP_DT_END DATE,
  PRSCSOP_CNT NUMERIC(15,2),
  MDPRSSET_ID INTEGER,
  MDPRSSET_ID_DIR INTEGER,
  PRSCSOP_UUID CHAR(16) CHARACTER SET OCTETS,
  PRSCSOP_MAIN SMALLINT DEFAULT 0,
  CONSTRAINT PK_PERSCURSOPER PRIMARY KEY (PRSCSOP_ID)
);
CREATE INDEX PERSCURSOPER_PRSCS ON PERSCURSOPER (PRSCS_ID);

-- The diagnoses of a course: DSTP_CD 1 main, 2 accompanying, 3 complicating; PRSCSDGN_FINAL 1 for
-- the diagnoses the course closed with, 0 for those it is being treated for now. Read only through
-- GET_PRSCS_DGNS.
CREATE TABLE PERSCURSDIAGN (
  PRSCSDGN_ID INTEGER NOT NULL,
  PRSCS_ID INTEGER NOT NULL,
  DSUN_CD VARCHAR(7) NOT NULL,
  DSTP_CD SMALLINT NOT NULL,
  PRSCSDGN_FINAL SMALLINT DEFAULT 0 NOT NULL,
  CONSTRAINT PK_PERSCURSDIAGN PRIMARY KEY (PRSCSDGN_ID)
);
CREATE INDEX PERSCURSDIAGN_PRSCS ON PERSCURSDIAGN (PRSCS_ID);

-- The character of a course's final diagnosis.
CREATE TABLE PERSCURSDIAGNSEND (
  PRSCS_ID INTEGER NOT NULL,
  DSUN_CD VARCHAR(7) NOT NULL,
  DSCH_CD SMALLINT
);
CREATE INDEX PERSCURSDIAGNSEND_PRSCS ON PERSCURSDIAGNSEND (PRSCS_ID);

-- The host's record of the special-case codes of a course and of a completed case; read only
-- through GET_PRSCSSPCOCCUR_CD_SET and GET_PRSSLSPCOCCUR_CD_SET.
CREATE TABLE PERSCURSSPCOCCUR (
  PRSCS_ID INTEGER NOT NULL,
  SPCOCCUR_CD VARCHAR(4) NOT NULL
);
CREATE INDEX PERSCURSSPCOCCUR_PRSCS ON PERSCURSSPCOCCUR (PRSCS_ID);

CREATE TABLE PERSSLUCHSPCOCCUR (
  PRSSL_ID INTEGER NOT NULL,
  SPCOCCUR_CD VARCHAR(4) NOT NULL
);
CREATE INDEX PERSSLUCHSPCOCCUR_PRSSL ON PERSSLUCHSPCOCCUR (PRSSL_ID);

-- The loaders find the courses that end in a month, the courses of a case (a course without a
-- parent and its children) and a payment type's months by these.
CREATE INDEX PERSCURS_DT_END ON PERSCURS (PRSCS_DT_END);
CREATE INDEX PERSCURS_CASE ON PERSCURS COMPUTED BY (COALESCE(PRSCS_ID_PAR, PRSCS_CD));
CREATE INDEX REEHDITM_TPP ON REEHDITM (TPP_CD, REEHDITM_DT_BEG);

SET TERM ^ ;

-- The first LEN characters of a text from position POS (the host's UDF of that name).
CREATE FUNCTION SUBSTR (TXT VARCHAR(1024), POS INTEGER, LEN INTEGER) RETURNS VARCHAR(1024) AS
BEGIN
  RETURN SUBSTRING(TXT FROM POS FOR LEN);
END^

-- The diagnoses of a course of one kind (1 main, 2 accompanying, 3 complicating): with FINAL 1 those
-- it closed with, with 0 those it is treated for now, in the order they were entered. (Ordered by
-- an expression: ordered by the key itself, the server walks the whole key index per call.)
CREATE PROCEDURE GET_PRSCS_DGNS (PRSCS_ID INTEGER, FINAL SMALLINT, DSTP_CD SMALLINT)
RETURNS (DSUN_CD VARCHAR(7)) AS
BEGIN
  FOR SELECT D.DSUN_CD FROM PERSCURSDIAGN D
       WHERE D.PRSCS_ID = :PRSCS_ID AND D.DSTP_CD = :DSTP_CD AND D.PRSCSDGN_FINAL = :FINAL
       ORDER BY D.PRSCSDGN_ID + 0
      INTO :DSUN_CD
  DO
    SUSPEND;
END^

-- The special-case codes of a course joined by "," in code order; NULL when it has none.
CREATE PROCEDURE GET_PRSCSSPCOCCUR_CD_SET (PRSCS_ID INTEGER)
RETURNS (SPCOCCUR_CD_SET VARCHAR(1024)) AS
DECLARE VARIABLE CD VARCHAR(4);
BEGIN
  SPCOCCUR_CD_SET = NULL;
  FOR SELECT SPCOCCUR_CD FROM PERSCURSSPCOCCUR WHERE PRSCS_ID = :PRSCS_ID ORDER BY SPCOCCUR_CD
      INTO :CD
  DO
    SPCOCCUR_CD_SET = IIF(SPCOCCUR_CD_SET IS NULL, CD, SPCOCCUR_CD_SET || ',' || CD);
  SUSPEND;
END^

-- The special-case codes of a completed case joined by "," in code order; NULL when it has none.
CREATE PROCEDURE GET_PRSSLSPCOCCUR_CD_SET (PRSSL_ID INTEGER)
RETURNS (SPCOCCUR_CD_SET VARCHAR(1024)) AS
DECLARE VARIABLE CD VARCHAR(4);
BEGIN
  SPCOCCUR_CD_SET = NULL;
  FOR SELECT SPCOCCUR_CD FROM PERSSLUCHSPCOCCUR WHERE PRSSL_ID = :PRSSL_ID ORDER BY SPCOCCUR_CD
      INTO :CD
  DO
    SPCOCCUR_CD_SET = IIF(SPCOCCUR_CD_SET IS NULL, CD, SPCOCCUR_CD_SET || ',' || CD);
  SUSPEND;
END^

-- The data of a case's closing visit service (PRSSL_CLOSED = 1) and of its visit; one row, all
-- NULL but the echo when the case has no closing service yet. The first closing service counts
-- (ordered by an expression, so that the case's index finds its services).
CREATE PROCEDURE GET_DATA_USL_CLOSED (PRSSL_ID INTEGER)
RETURNS (
  PRSSL_ID_OUT INTEGER,
  RSLTOBR_ID SMALLINT,
  ISHDZAB_ID SMALLINT,
  PRFMD_ID SMALLINT,
  PRS_ID_PAR INTEGER,
  MDHLPFRM_ID SMALLINT
) AS
BEGIN
  PRSSL_ID_OUT = :PRSSL_ID;
  SELECT FIRST 1 M.RSLTOBR_ID, M.ISHDZAB_ID, M.PRFMD_ID, M.PRS_ID_PAR, M.MDHLPFRM_ID
    FROM VISITUSL U JOIN VISITMED M ON M.VISMD_CD = U.VISMD_CD
   WHERE U.PRSSL_ID = :PRSSL_ID AND U.PRSSL_CLOSED = 1
   ORDER BY U.VISUSL_ID + 0
    INTO :RSLTOBR_ID, :ISHDZAB_ID, :PRFMD_ID, :PRS_ID_PAR, :MDHLPFRM_ID;
  SUSPEND;
END^

SET TERM ; ^

-- The courses a loader's look-ups read by, selected once for the loader under a number of its
-- own and kept by its transaction only (the rows go at its end).
CREATE GLOBAL TEMPORARY TABLE KIND_COURSES (
  SET_NO BIGINT NOT NULL,
  PRSCS_CD INTEGER NOT NULL
) ON COMMIT DELETE ROWS;
