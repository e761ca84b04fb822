select * from T_Szerzo
order by NEV