create table T ("c.d" integer, L link("a.b"), R relation("x.y"), E enum(a, b 'x. y', 'p, q'), V varchar(5) collate NOW)
