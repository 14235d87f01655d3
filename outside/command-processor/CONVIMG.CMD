@ECHO OFF
REM Converts a TIFF, MO:DCA or PCX file into a MO:DCA document or a PCX image: CONVIMG source target MO:DCA-P|PCX [ON|OFF]
IMGCONV %1 %2 %3 %4
