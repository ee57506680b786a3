SET @saved_cs_client = @@character_set_client;
SET character_set_client = cp1251;
INSERT INTO t (a, `b ``c`) VALUES ('Хыър', _cp1251'Х'), (X'0A', b'01');
SET character_set_client = @saved_cs_client;
INSERT INTO t VALUES ('a' /*!50700 'b'*/ /*M!100000 'c'*/ /*!1234567 'd'*/, 0x0abc, -.5e3, _binary 'x\'y', N'n' 'm');
SET @m = 'ANSI_QUOTES'; SET sql_mode = @m;
DELIMITER ;;
INSERT INTO t VALUES (1);;
DELIMITER ;
-- commentx; 
# another; 
INSERT INTO t VALUES ('open
