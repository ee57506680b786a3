[Header]
Description=Morning
ListType=Mus
AutoJingles=False
Reserve=False
ReserveLevel=-1
AutoStart=True
StartTime=08:00:00
StartDate=05.03.2024
StartType=AddPriority
UseStopTime=False
StopTime=00:00:00
StopDay=Every
StopType=AfterCurrent
FilesCount=2
FilesTime=00:03:00
FilesType=Files

[Folders]
FolderPath=

FolderPath=../Music/Rock/
FolderCount=3
FolderCheckHours=0
FolderFadeType=default

[Files]
Path=../Music/a.mp3
Title=Artist - Song
Time=00:03:00
FadeID=Default
Info_Type=mp3

Path=http://radio.example/live
Title=Live
FadeID=Default
