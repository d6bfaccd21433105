-- The accounts of the demo month that have DBF files (formats 0, 2, 4, 5, 8) and billed rows
-- (the dispensary account and the one without a policy among them, which have no XML files),
-- with their output format.
SET HEADING OFF;
SELECT A.REEACC_ID, A.REEACC_FMTOUT_ID
  FROM REEACCOUNT A JOIN REEHDITM K ON K.REEHDITM_ID = A.REEHDITM_ID
 WHERE K.REEHD_ID = 202403 AND K.LPU_ID = 1 AND A.REEACC_FMTOUT_ID IN (0, 2, 4, 5, 8)
   AND EXISTS (SELECT 1 FROM REESTR R WHERE R.REEACC_ID = A.REEACC_ID AND R.PRSSL_CLOSED = 1)
 ORDER BY 1;
