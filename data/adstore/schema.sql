-- The ad store's two tables, for a MySQL or MariaDB server (utf8mb4, InnoDB).
-- Load into the database the program is pointed at (README.md, "The ad store"):
--   mariadb --default-character-set=utf8mb4 lyravox_ads < data/adstore/schema.sql
-- Existing tables are left as they are.

-- The schedule: when, how often and of which kind each ad runs, and its counters.
CREATE TABLE IF NOT EXISTS tbl_Hdetes_sum (
  AZON INT NOT NULL,
  -- First and last day of the campaign, both included.
  DATKEZD DATE NOT NULL,
  DATVEG DATE NOT NULL,
  -- The daily window, both ends included; compared by the minute.
  NAPIMEGJKEZDTIME TIME NOT NULL DEFAULT '00:00:00',
  NAPIMEGJVEGETIME TIME NOT NULL DEFAULT '23:59:59',
  -- 1: banner in the main window's ad box, 3: popup window with a picture.
  TIP TINYINT NOT NULL,
  -- The days the ad may run.
  VASARNAP BOOLEAN NOT NULL DEFAULT TRUE,
  HETFO BOOLEAN NOT NULL DEFAULT TRUE,
  KEDD BOOLEAN NOT NULL DEFAULT TRUE,
  SZERDA BOOLEAN NOT NULL DEFAULT TRUE,
  CSUTORTOK BOOLEAN NOT NULL DEFAULT TRUE,
  PENTEK BOOLEAN NOT NULL DEFAULT TRUE,
  SZOMBAT BOOLEAN NOT NULL DEFAULT TRUE,
  -- Clicks the advertiser has left; an ad at 0 or below is no longer shown.
  HATRALEVOKLIKK INT NOT NULL DEFAULT 0,
  -- Counted by the program: displays of the ad, clicks on a popup.
  MEGJELENITVE INT NOT NULL DEFAULT 0,
  KLIKKELVE INT NOT NULL DEFAULT 0,
  PRIMARY KEY (AZON)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The content of each ad, one row per schedule row with the same AZON.
CREATE TABLE IF NOT EXISTS tbl_Hdetes (
  AZON INT NOT NULL,
  -- The banner's title line, and its text line in three pieces joined by blanks.
  CIM VARCHAR(120) NULL,
  SORA VARCHAR(120) NULL,
  SORB VARCHAR(120) NULL,
  SORC VARCHAR(120) NULL,
  -- What a click opens (a web address, or a "mailto:" link).
  LINK VARCHAR(255) NULL,
  -- A popup's picture, a JPEG; shown stretched to 321 x 441.
  KEP LONGBLOB NULL,
  -- Whether the about page shows the maker's address, telephone and e-mail lines while
  -- this banner runs.
  AMEGJELEN BOOLEAN NULL DEFAULT FALSE,
  BMEGJELEN BOOLEAN NULL DEFAULT FALSE,
  CMEGJELEN BOOLEAN NULL DEFAULT FALSE,
  PRIMARY KEY (AZON),
  CONSTRAINT tbl_Hdetes_schedule FOREIGN KEY (AZON) REFERENCES tbl_Hdetes_sum (AZON)
    ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
