-- What the printed register and its report variables read beyond the registry rows.

-- The employer's name as a contract's customer and its economic activity code.
ALTER TABLE JOB
  ADD JOB_NAME VARCHAR(255),
  ADD JOB_OKVED VARCHAR(20);

SET TERM ^ ;

-- The social status of a patient valid at a date: the latest status begun on or before the date
-- and not ended before it. No row when there is none.
CREATE PROCEDURE GET_PRSSCST_ID (PRS_CD INTEGER, DT DATE)
RETURNS (
  PRS_ID_OUT INTEGER,
  JOB_ID INTEGER,
  SCST_ID INTEGER
) AS
BEGIN
  PRS_ID_OUT = NULL;
  SELECT FIRST 1 S.PRS_CD, S.JOB_ID, S.SCST_ID
    FROM PERSSOCST S
   WHERE S.PRS_CD = :PRS_CD AND (S.PRSSCST_DT_BEG IS NULL OR S.PRSSCST_DT_BEG <= :DT)
     AND (S.PRSSCST_DT_END IS NULL OR S.PRSSCST_DT_END >= :DT)
   ORDER BY S.PRSSCST_DT_BEG DESC NULLS LAST, S.PRSSCST_ID DESC
    INTO :PRS_ID_OUT, :JOB_ID, :SCST_ID;
  IF (PRS_ID_OUT IS NOT NULL) THEN
    SUSPEND;
END^

SET TERM ; ^
