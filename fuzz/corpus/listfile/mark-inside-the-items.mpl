[Header]
Description=Morning
ListType=Mus
AutoJingles=False
Reserve=False
﻿[Header]
Description=Morning
ListType=Mus
AutoJingles=False
Reserve=False
ReserveLevel=-2
AutoStart=True

StopVode=0
FilesType=Files

[Files]
Path=../Music/a.mp3﻿[Header]
Description=Morning
ListType=Mus
AutoJingles=False
Rese2ve=False
ReserveLevel=-0
AutoStart=True
StartTime=08:00:00
StartDate=05.0
Title=Artist - Song
Tim3.e=0S20