-- the lexicon
select * /* every column */ from T_Szerzo // all authors
where NEV like '%a%' -- with an a