-- Registry types and account binding: the registry types with their criteria and parameter
-- rows, the patient data the criteria read (patients, their name history and social
-- statuses), the rounding function of the account correction, and the indexes by which the
-- typing and the binding find the rows of one visit, course or case.
--
-- Tables of this file: REETPCRIT, REETYPE, REETPPRM, SOCST, PERSSOCST, PERSON, PERSHIST.
-- PERSON holds only the columns the registry types read; the patient's other columns come
-- with the patient entity. Accounts (REEACCOUNT) and the registry rows are in 030-calc.sql.

-- Registry types ---------------------------------------------------------------------------------

-- The fixed catalogue of criteria (ids 1-14 and 16-18); the clinic switches them on and orders
-- them by priority (ascending).
CREATE TABLE REETPCRIT (
  REETPCRT_ID SMALLINT NOT NULL,
  REETPCRT_CHECKED SMALLINT DEFAULT 0,
  REETPCRT_PRTY INTEGER,
  CONSTRAINT PK_REETPCRIT PRIMARY KEY (REETPCRT_ID)
);

-- A registry type: the class under which a row is billed, with the one criterion that gives it
-- and the service type it covers.
CREATE TABLE REETYPE (
  REETP_CD SMALLINT NOT NULL,
  REETPCRT_ID SMALLINT,
  REETP_ENABLED SMALLINT DEFAULT 1,
  REETP_SNILS_REQ SMALLINT DEFAULT 0,
  USLTP_ID INTEGER,
  REETP_NAME VARCHAR(48),
  CONSTRAINT PK_REETYPE PRIMARY KEY (REETP_CD)
);

-- The parameter rows of a type; each row is one alternative, and each criterion reads its own
-- columns. Ages are years + months / 100 (65.11: 65 years and 11 months), both bounds inclusive.
CREATE TABLE REETPPRM (
  REETP_CD SMALLINT NOT NULL,
  DSUN_CD VARCHAR(7),
  USL_ID INTEGER,
  USLGRP_CD SMALLINT,
  SCST_ID INTEGER,
  PRVLG_ID INTEGER,
  VIS_AGE_EXT_BEG NUMERIC(5,2),
  VIS_AGE_EXT_END NUMERIC(5,2),
  PRS_SEX CHAR(1),
  VISGL_CD INTEGER
);
-- Every criterion looks up the parameter rows of its type by the column it tests.
CREATE INDEX REETPPRM_DS ON REETPPRM (REETP_CD, DSUN_CD);
CREATE INDEX REETPPRM_USL ON REETPPRM (REETP_CD, USL_ID);
CREATE INDEX REETPPRM_GRP ON REETPPRM (REETP_CD, USLGRP_CD);
CREATE INDEX REETPPRM_SCST ON REETPPRM (REETP_CD, SCST_ID);
CREATE INDEX REETPPRM_PRVLG ON REETPPRM (REETP_CD, PRVLG_ID);

-- Patients as far as the registry types read them -----------------------------------------------

CREATE TABLE PERSON (
  PRS_CD INTEGER NOT NULL,
  PRS_DT_BITH DATE,
  PRS_SNILS VARCHAR(14),
  CONSTRAINT PK_PERSON PRIMARY KEY (PRS_CD)
);

CREATE GENERATOR GEN_PRSHIST_ID;

-- The name history: a row per change of name or sex, dated by the day it took effect.
CREATE TABLE PERSHIST (
  PRSHIST_ID INTEGER NOT NULL,
  PRS_ID INTEGER,
  PRS_SURNAME VARCHAR(40),
  PRS_NAME VARCHAR(40),
  PRS_PATRONYMIC VARCHAR(40),
  PRS_SEX CHAR(1),
  PRS_DT_UPDATE DATE,
  USER_ID INTEGER,
  CONSTRAINT PK_PERSHIST PRIMARY KEY (PRSHIST_ID)
);
CREATE INDEX PERSHIST_PRS ON PERSHIST (PRS_ID, PRS_DT_UPDATE);

CREATE TABLE SOCST (
  SCST_ID INTEGER NOT NULL,
  SCST_NAME VARCHAR(64),
  CONSTRAINT PK_SOCST PRIMARY KEY (SCST_ID)
);

CREATE GENERATOR GEN_PRSSCST_ID;

-- Social statuses of a patient by period (end NULL: still held); a patient may hold the same
-- status in several periods.
CREATE TABLE PERSSOCST (
  PRSSCST_ID INTEGER NOT NULL,
  PRS_CD INTEGER,
  SCST_ID INTEGER,
  JOB_ID INTEGER,
  PRFS_ID INTEGER,
  PRSSCST_DT_BEG DATE,
  PRSSCST_DT_END DATE,
  CONSTRAINT PK_PERSSOCST PRIMARY KEY (PRSSCST_ID)
);
CREATE INDEX PERSSOCST_PRS ON PERSSOCST (PRS_CD, SCST_ID);

-- The registry rows of one patient: the registry types update a patient's visit day by this key
-- within a kind (the course and case keys have their indexes with the prices).
CREATE INDEX REESTR_PRS ON REESTR (PRS_CD);
-- The registry types walk a kind once per region type; the inter-territorial pass reads only its
-- own few rows by this key instead of the whole kind.
CREATE INDEX REESTR_KIND_RGNTP ON REESTR (REEHDITM_ID, RGNTP_CD);

-- Host-side routines -----------------------------------------------------------------------------

SET TERM ^ ;

-- The name record of a patient valid at a date: the newest change on or before the date, or,
-- when every record is younger than the date, the oldest one. No row for a patient without
-- history.
CREATE PROCEDURE GET_PERSHIST (PRS_ID INTEGER, DT DATE)
RETURNS (
  PRS_ID_OUT INTEGER,
  PRS_SURNAME VARCHAR(40),
  PRS_NAME VARCHAR(40),
  PRS_PATRONYMIC VARCHAR(40),
  PRS_SEX CHAR(1),
  PRS_DT_UPDATE DATE
) AS
BEGIN
  PRS_ID_OUT = NULL;
  SELECT FIRST 1 H.PRS_ID, H.PRS_SURNAME, H.PRS_NAME, H.PRS_PATRONYMIC, H.PRS_SEX, H.PRS_DT_UPDATE
    FROM PERSHIST H
   WHERE H.PRS_ID = :PRS_ID AND H.PRS_DT_UPDATE <= :DT
   ORDER BY H.PRS_DT_UPDATE DESC, H.PRSHIST_ID DESC
    INTO :PRS_ID_OUT, :PRS_SURNAME, :PRS_NAME, :PRS_PATRONYMIC, :PRS_SEX, :PRS_DT_UPDATE;
  IF (PRS_ID_OUT IS NULL) THEN
    SELECT FIRST 1 H.PRS_ID, H.PRS_SURNAME, H.PRS_NAME, H.PRS_PATRONYMIC, H.PRS_SEX,
           H.PRS_DT_UPDATE
      FROM PERSHIST H
     WHERE H.PRS_ID = :PRS_ID
     ORDER BY H.PRS_DT_UPDATE, H.PRSHIST_ID
      INTO :PRS_ID_OUT, :PRS_SURNAME, :PRS_NAME, :PRS_PATRONYMIC, :PRS_SEX, :PRS_DT_UPDATE;
  IF (PRS_ID_OUT IS NOT NULL) THEN
    SUSPEND;
END^

-- Money rounding of the database: half away from zero to the given number of decimals, on the
-- exact value (products of two-decimal columns have four decimals, which the argument keeps).
CREATE FUNCTION DROUND (VAL NUMERIC(18,6), DIGITS INTEGER) RETURNS NUMERIC(18,6) AS
BEGIN
  RETURN ROUND(VAL, DIGITS);
END^

SET TERM ; ^
