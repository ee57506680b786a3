/*M!999999\- enable the sandbox mode */ 
/*!40101 SET @saved_cs_client     = @@character_set_client */;
/*!40101 SET character_set_client = utf8mb4 */;
CREATE TABLE `Country` (
  `Country_Id` int(11) NOT NULL AUTO_INCREMENT,
  `Country_Name` varchar(255) DEFAULT NULL,
  `Flag` blob DEFAULT NULL,
  PRIMARY KEY (`Country_Id`)
) ENGINE=InnoDB AUTO_INCREMENT=4 DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
/*!40101 SET character_set_client = @saved_cs_client */;
INSERT INTO `Country` (`Country_Id`, `Country_Name`, `Flag`) VALUES (1,'Ёлка',0x00FF27);
INSERT INTO `Country` (`Country_Id`, `Country_Name`, `Flag`) VALUES (2,'O\'Hara\\x\n\"q\"',NULL);
INSERT INTO `Country` (`Country_Id`, `Country_Name`, `Flag`) VALUES (3,'','');
/*!40101 SET @saved_cs_client     = @@character_set_client */;
/*!40101 SET character_set_client = utf8mb4 */;
CREATE TABLE `Fade` (
  `Fade_Id` int(11) NOT NULL,
  `Fade_Len` double DEFAULT NULL,
  `Note` text DEFAULT NULL,
  PRIMARY KEY (`Fade_Id`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
/*!40101 SET character_set_client = @saved_cs_client */;
INSERT INTO `Fade` (`Fade_Id`, `Fade_Len`, `Note`) VALUES (1,-0.0025,'a;b -- c /* d */');
INSERT INTO `Fade` (`Fade_Id`, `Fade_Len`, `Note`) VALUES (2,NULL,'tab	here');
