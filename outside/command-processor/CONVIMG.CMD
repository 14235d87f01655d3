@ECHO OFF
REM Turns a scanned TIFF file into a MO:DCA document: CONVIMG source target MO:DCA-P [ON|OFF]
IMGCONV %1 %2 %3 %4
