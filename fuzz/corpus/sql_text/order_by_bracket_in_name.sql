SELECT * FROM t ORDER BY "a]b", "c]""d" DESC;
CREATE INDEX i ON t ("a]b", "c]""d" DESC)
