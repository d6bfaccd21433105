-- The calculation kinds of the demo month, whose header reports the main job prints.
SET HEADING OFF;
SELECT K.REEHDITM_ID
  FROM REEHDITM K
 WHERE K.REEHD_ID = 202403 AND K.LPU_ID = 1 AND K.REEHDITM_LEV = 0
 ORDER BY 1;
